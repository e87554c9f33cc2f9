function fill(a, j) {
  for (var i = 0; i <= 99999; i++) a[i] = i * j;
}

function total(a) {
  var s = 0;
  for (var i = 0; i <= 99999; i++) s = s + a[i];
  return s;
}

function run() {
  var a = [], sum = 0;
  for (var j = 1; j <= 10; j++) {
    fill(a, j);
    sum = sum + total(a);
  }
  return sum;
}

print(run());
