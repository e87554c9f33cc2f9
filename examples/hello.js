// A first JavaScript script on the "JScript" engine: a function the host
// calls (tresk run examples/hello.js --call Greeting Ada) and an error the
// script handles.
function Greeting(who) {
  return "Hello, " + who + "!";
}

print(Greeting("world"));
try {
  null.x = 1;
} catch (e) {
  print("handled:", e.name);
}
