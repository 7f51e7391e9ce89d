// Writes two independent country databases as linked data for the lodmatch demo:
//   source.nt  countries-list, under http://example.org/countries-list/
//   target.nt  world-countries, under http://example.org/world-countries/
//   gold.tsv   the true links, joined on the ISO 3166 alpha-2 code
// Subjects get opaque IRIs and no code field (alpha-2, alpha-3, numeric, IOC, top-level
// domain, flag) is written, so matching has to work from the descriptions alone.
//
// Usage: node convert.mjs <node_modules directory> <output directory>
import { readFileSync, writeFileSync, mkdirSync } from "node:fs";
import { join } from "node:path";

const [modules, out] = process.argv.slice(2);
if (!modules || !out) {
  console.error("usage: node convert.mjs <node_modules directory> <output directory>");
  process.exit(2);
}
const json = (...parts) => JSON.parse(readFileSync(join(modules, ...parts), "utf8"));

// N-Triples literal and IRI writing.
const literal = (text) =>
  '"' + String(text).replace(/\\/g, "\\\\").replace(/"/g, '\\"').replace(/\n/g, "\\n").replace(/\r/g, "\\r") + '"';
const typed = (value, type) => `${literal(value)}^^<http://www.w3.org/2001/XMLSchema#${type}>`;

class Graph {
  constructor(base) {
    this.base = base;
    this.lines = [];
  }
  subject(kind, index) {
    return `<${this.base}${kind}/${index}>`;
  }
  add(subject, predicate, object) {
    if (object === undefined || object === null || object === "") return;
    this.lines.push(`${subject} <${this.base}vocab#${predicate}> ${object} .`);
  }
  type(subject, type) {
    this.lines.push(`${subject} <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> <${this.base}vocab#${type}> .`);
  }
  write(path) {
    writeFileSync(path, this.lines.join("\n") + "\n");
  }
}

// Shuffles deterministically so that subject numbers say nothing about codes or names.
function shuffled(items, seed) {
  const result = items.slice();
  let state = seed;
  for (let i = result.length - 1; i > 0; i--) {
    state = (state * 1103515245 + 12345) % 2147483648;
    const j = state % (i + 1);
    [result[i], result[j]] = [result[j], result[i]];
  }
  return result;
}

// --- countries-list -----------------------------------------------------------------------
const listCountries = json("countries-list", "countries.min.json");
const continents = json("countries-list", "continents.min.json");
const listLanguages = json("countries-list", "languages.min.json");
const source = new Graph("http://example.org/countries-list/");
const sourceIri = new Map();
shuffled(Object.keys(listCountries), 7).forEach((code, index) => {
  const country = listCountries[code];
  const s = source.subject("country", index);
  sourceIri.set(code, s.slice(1, -1));
  source.type(s, "Country");
  source.add(s, "name", literal(country.name));
  if (country.native !== country.name) source.add(s, "native", literal(country.native));
  for (const capital of String(country.capital || "").split(",")) source.add(s, "capital", literal(capital.trim()));
  source.add(s, "continent", literal(continents[country.continent] || ""));
  for (const phone of country.phone || []) source.add(s, "phone", literal(phone));
  for (const currency of country.currency || []) source.add(s, "currency", literal(currency));
  for (const language of country.languages || []) {
    const known = listLanguages[language];
    if (known) source.add(s, "language", literal(known.name));
  }
});

// --- world-countries ----------------------------------------------------------------------
const worldCountries = json("world-countries", "countries.json");
const nameOfCca3 = new Map(worldCountries.map((c) => [c.cca3, c.name.common]));
const target = new Graph("http://example.org/world-countries/");
const targetIri = new Map();
shuffled(worldCountries, 11).forEach((country, index) => {
  const t = target.subject("state", index);
  targetIri.set(country.cca2, t.slice(1, -1));
  const codes = new Set([country.cca2, country.cca3, country.ccn3, country.cioc].filter(Boolean));
  target.type(t, "State");
  target.add(t, "commonName", literal(country.name.common));
  target.add(t, "officialName", literal(country.name.official));
  for (const native of Object.values(country.name.native || {})) {
    target.add(t, "nativeName", literal(native.common));
  }
  for (const spelling of country.altSpellings || []) {
    if (!codes.has(spelling)) target.add(t, "alternativeName", literal(spelling));
  }
  for (const capital of country.capital || []) target.add(t, "capitalCity", literal(capital));
  target.add(t, "region", literal(country.region));
  target.add(t, "subregion", literal(country.subregion));
  for (const language of Object.values(country.languages || {})) target.add(t, "speaks", literal(language));
  for (const [code, currency] of Object.entries(country.currencies || {})) {
    target.add(t, "currencyCode", literal(code));
    target.add(t, "currencyName", literal(currency.name));
  }
  for (const suffix of (country.idd && country.idd.suffixes) || []) {
    target.add(t, "callingCode", literal(`${country.idd.root}${suffix}`));
  }
  if (country.latlng && country.latlng.length === 2) {
    target.add(t, "latitude", typed(country.latlng[0], "decimal"));
    target.add(t, "longitude", typed(country.latlng[1], "decimal"));
  }
  target.add(t, "area", typed(country.area, "decimal"));
  for (const border of country.borders || []) target.add(t, "neighbour", literal(nameOfCca3.get(border) || ""));
});

mkdirSync(out, { recursive: true });
source.write(join(out, "source.nt"));
target.write(join(out, "target.nt"));
const gold = [];
for (const [code, s] of sourceIri) {
  if (targetIri.has(code)) gold.push(`${s}\t${targetIri.get(code)}`);
}
writeFileSync(join(out, "gold.tsv"), gold.join("\n") + "\n");
console.log(`countries-list: ${sourceIri.size}, world-countries: ${targetIri.size}, gold links: ${gold.length}`);
