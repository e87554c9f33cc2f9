(function () {
  var count;
  for (var rounds = 1; rounds <= 5; rounds++) {
    var flags = [];
    count = 0;
    for (var i = 2; i <= 200000; i++) flags[i] = true;
    for (var i = 2; i <= 200000; i++) {
      if (flags[i]) {
        count = count + 1;
        for (var k = i + i; k <= 200000; k += i) flags[k] = false;
      }
    }
  }
  print(count);
})();
