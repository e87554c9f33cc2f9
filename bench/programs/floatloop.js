(function () {
  var x = 0.0;
  for (var i = 1; i <= 3000000; i++) x = x + 1.0 / (i * 1.5) - x * 0.000001;
  print(Math.floor(x * 1000000 + 0.5));
})();
