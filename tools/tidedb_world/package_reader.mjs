// Prints every station of the tide database package as its own reader gives
// it, one JSON object a line, with the fields the converter takes from the
// package's station file (named as the package's type declarations name
// them). reader_check.py compares them with what tcdb.py reads.
//
//     node package_reader.mjs PACKAGE_DIR
//
// PACKAGE_DIR is the installed package (node_modules/@neaps/tide-database,
// with its dependencies installed beside it).
import path from "node:path";
import { pathToFileURL } from "node:url";

if (process.argv.length !== 3) {
  process.stderr.write("usage: node package_reader.mjs PACKAGE_DIR\n");
  process.exit(2);
}
const entry = path.join(path.resolve(process.argv[2]), "dist", "node", "index.js");
let pkg;
try {
  pkg = await import(pathToFileURL(entry).href);
} catch (e) {
  process.stderr.write(`package_reader.mjs: cannot load ${entry}: ${e.message}\n`);
  process.exit(1);
}

const out = [];
for (const s of pkg.allStations) {
  const r = {
    id: s.id,
    name: s.name,
    kind: s.kind,
    type: s.type,
    latitude: s.latitude,
    longitude: s.longitude,
    timezone: s.timezone,
    country_code: s.country_code,
    commercial_use: s.license ? s.license.commercial_use : null,
  };
  if (s.offsets) r.offsets = s.offsets;
  if (s.kind === "current" && s.current) {
    const c = s.current;
    r.current = { flood_direction: c.flood_direction ?? null, ebb_direction: c.ebb_direction ?? null,
                  mean_flow: c.mean_flow ?? null };
    if (c.offsets) r.current.offsets = c.offsets;
  }
  // A subordinate station's constituents are its reference station's.
  if (s.type === "reference") {
    r.harmonic_constituents = s.harmonic_constituents.map((h) => [h.name, h.amplitude, h.phase]);
  }
  out.push(JSON.stringify(r));
}
process.stdout.write(out.join("\n") + "\n");
