function inner(x) {
  return x.missing.deeper;
}
print("before");
inner({});
