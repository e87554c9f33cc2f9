// Global variables, the counterpart of the script's module variables.
var sum = 0;
for (var i = 1; i <= 5000000; i++) sum = (sum + i * 3) % 1000003;
print(sum);
