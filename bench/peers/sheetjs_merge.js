// The merge done with SheetJS: every source's first sheet, rows 1..ROWS and columns 1..COLUMNS
// read as the texts the source shows, appended below the target's first sheet from row 2 on,
// the target written back in its own format.
//   node sheetjs_merge.js TARGET LIST_FILE ROWS COLUMNS
'use strict';
const fs = require('fs');
const XLSX = require('xlsx');

const [target, listFile, rowsArg, columnsArg] = process.argv.slice(2);
const rows = Number(rowsArg), columns = Number(columnsArg);
const sources = fs.readFileSync(listFile, 'utf8').split('\n').filter((line) => line.length > 0);

const book = XLSX.readFile(target, {cellStyles: true});
const sheet = book.Sheets[book.SheetNames[0]];
let cursor = 1;  // 0-based row of the next written row: row 2
for (const path of sources) {
  const source = XLSX.readFile(path);
  const data = XLSX.utils.sheet_to_json(source.Sheets[source.SheetNames[0]], {
    header: 1, raw: false, defval: '', range: {s: {r: 0, c: 0}, e: {r: rows - 1, c: columns - 1}},
  });
  XLSX.utils.sheet_add_aoa(sheet, data, {origin: {r: cursor, c: 0}});
  cursor += rows;
}
const bookType = target.toLowerCase().endsWith('.xls') ? 'biff8' : 'xlsx';
XLSX.writeFile(book, target, {bookType, cellStyles: true});
