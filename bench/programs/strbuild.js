(function () {
  var total = 0, s = "";
  for (var i = 1; i <= 200000; i++) {
    s = s + "ab";
    if (s.length > 1000) {
      total = total + s.length;
      s = "";
    }
  }
  print(total);
})();
