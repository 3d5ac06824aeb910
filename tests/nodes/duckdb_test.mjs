// The node rows loaded into real DuckDB, as users past one machine load
// them: `read_csv` of `vork --nodes` and `read_json` of `vork --nodes
// --json`, the per-list counts held to the records, and the rows written to
// Parquet and read back.
//
//   node duckdb_test.mjs MODULES_DIR VORK LIST...
//
// Exits 77 ("skipped") when DuckDB's package is not installed in
// MODULES_DIR.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const [modules, vork, ...lists] = process.argv.slice(2);
const require = createRequire(join(modules, 'node_modules', 'index.js'));
let duckdb;
try {
  duckdb = require('@duckdb/node-api');
} catch {
  console.log('skipped: DuckDB not installed (.ci/run installs @duckdb/node-api)');
  process.exit(77);
}
const present = lists.filter((list) => existsSync(list));
if (present.length < lists.length) {
  console.log(`${lists.length - present.length} lists are not there: loading the others`);
}

const work = mkdtempSync(join(tmpdir(), 'vork-duckdb-'));
let failures = 0;
const check = (ok, message) => {
  if (!ok) {
    failures += 1;
    console.log('FAILED:', message);
  }
};
try {
  const run = (...args) => execFileSync(vork, args, { maxBuffer: 1 << 30 });
  const csv = join(work, 'nodes.csv');
  const jsonl = join(work, 'nodes.jsonl');
  writeFileSync(csv, run('--nodes', ...present));
  writeFileSync(jsonl, run('--nodes', '--json', ...present));
  const records = run('--json', ...present).toString().trim().split('\n').map((line) => JSON.parse(line));

  const instance = await duckdb.DuckDBInstance.create(':memory:');
  const db = await instance.connect();
  const rows = async (sql) => (await db.runAndReadAll(sql)).getRowObjects();
  const quoted = (path) => `'${path.replaceAll("'", "''")}'`;
  await db.run(`CREATE TABLE from_csv AS SELECT * FROM read_csv(${quoted(csv)}, header = true)`);
  await db.run(`CREATE TABLE from_json AS SELECT * FROM read_json(${quoted(jsonl)}, format = 'newline_delimited')`);
  await db.run(`COPY from_csv TO ${quoted(join(work, 'nodes.parquet'))} (FORMAT parquet)`);
  await db.run(`CREATE TABLE from_parquet AS SELECT * FROM read_parquet(${quoted(join(work, 'nodes.parquet'))})`);

  for (const table of ['from_csv', 'from_json', 'from_parquet']) {
    const counts = await rows(
      `SELECT file, count(*) AS entries, count(*) FILTER (WHERE NOT duplicate) AS counted,
              count(DISTINCT address) AS addresses
       FROM ${table} GROUP BY file`);
    const byFile = new Map(counts.map((row) => [row.file, row]));
    for (const record of records) {
      const got = byFile.get(record.file);
      check(got !== undefined, `${table}: no rows of ${record.file}`);
      if (got === undefined) continue;
      check(Number(got.entries) === record.entries,
        `${table}: ${record.file} has ${got.entries} rows, its record ${record.entries} entries`);
      check(Number(got.counted) === record.counted,
        `${table}: ${record.file} has ${got.counted} rows that are no duplicate, its record counts ${record.counted}`);
    }
    const types = await rows(`SELECT column_name, column_type FROM (DESCRIBE ${table})
                              WHERE column_name IN ('line', 'zone', 'duplicate')`);
    for (const { column_name: column, column_type: type } of types) {
      const wanted = column === 'duplicate' ? 'BOOLEAN' : 'BIGINT';
      check(type === wanted, `${table}: ${column} is read as ${type}, not ${wanted}`);
    }
    console.log(`${table}: ${records.length} lists, ${counts.reduce((n, row) => n + Number(row.entries), 0)} rows`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
console.log(failures === 0 ? 'all checks passed' : `${failures} failures`);
process.exit(failures === 0 ? 0 : 1);
