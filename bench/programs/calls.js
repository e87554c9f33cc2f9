function add3(a, b, c) { return a + b + c; }
function bump(x) { return x + 1; }
(function () {
  var s = 0;
  for (var i = 1; i <= 1000000; i++) {
    s = add3(s, i, 1) % 1000000;
    s = bump(s);
  }
  print(s);
})();
