// Closures, arrays, objects and exceptions on the "JScript" engine.
function counter() {
  var n = 0;
  return function () { n += 1; return n; };
}
var next = counter();
next();
next();
print("counter", next());
print([1, 2, 3].map(function (x) { return x * x; }).join(","));
try {
  undefinedFunction();
} catch (e) {
  print("caught", e.name);
}
print(JSON.stringify({a: 1, b: [true, null]}));
alert("done");
