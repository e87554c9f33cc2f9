(function () {
  var a = [], sum = 0;
  for (var j = 1; j <= 10; j++) {
    for (var i = 0; i <= 99999; i++) a[i] = i * j;
    for (var i = 0; i <= 99999; i++) sum = sum + a[i];
  }
  print(sum);
})();
