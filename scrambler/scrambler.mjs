// Serves random-state scrambles to Kestrune: one JSON request per line on
// standard input ({"id": 1, "event": "333"}), one JSON answer per line on
// standard output ({"id": 1, "scramble": "..."} or {"id": 1, "error": "..."}).
// The library is loaded once, on the first request or {"event": "ping"}.
import { createInterface } from "node:readline";
import { format } from "node:util";

// The library reports timings on the console; standard output carries answers only.
for (const name of ["log", "info", "debug", "warn", "time", "timeEnd", "timeLog"]) {
  const original = console[name];
  console[name] = (...args) => {
    if (name.startsWith("time")) return original.apply(console, args);
    process.stderr.write(format(...args) + "\n");
  };
}

const EVENTS = new Set(["222", "333", "444", "555", "666", "777", "sq1", "skewb", "pyram"]);
let library = null;
const load = () => (library ??= import("cubing/scramble"));

function answer(message) {
  process.stdout.write(JSON.stringify(message) + "\n");
}

async function serve(line) {
  let request;
  try {
    request = JSON.parse(line);
  } catch {
    answer({ id: null, error: "request is not JSON" });
    return;
  }
  const id = Number.isInteger(request?.id) ? request.id : null;
  try {
    const { randomScrambleForEvent } = await load();
    if (request.event === "ping") {
      answer({ id, scramble: "" });
      return;
    }
    if (!EVENTS.has(request.event)) throw new Error(`unknown event ${request.event}`);
    const scramble = await randomScrambleForEvent(request.event);
    answer({ id, scramble: scramble.toString() });
  } catch (error) {
    answer({ id, error: String(error?.message ?? error) });
  }
}

const input = createInterface({ input: process.stdin, terminal: false });
input.on("line", (line) => {
  if (line.trim()) serve(line);
});
// Kestrune closing its end is the signal to go.
input.on("close", () => process.exit(0));
