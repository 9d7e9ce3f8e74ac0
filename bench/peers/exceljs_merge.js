// The merge done with exceljs: every source's first sheet, rows 1..ROWS and columns 1..COLUMNS
// read as the texts the source shows, appended below the target's first sheet from row 2 on,
// the .xlsx target written back. exceljs reads no .xls, so the sources are read by SheetJS.
//   node exceljs_merge.js TARGET.xlsx LIST_FILE ROWS COLUMNS
'use strict';
const fs = require('fs');
const ExcelJS = require('exceljs');
const XLSX = require('xlsx');

async function main() {
  const [target, listFile, rowsArg, columnsArg] = process.argv.slice(2);
  const rows = Number(rowsArg), columns = Number(columnsArg);
  const sources = fs.readFileSync(listFile, 'utf8').split('\n').filter((line) => line.length > 0);
  const book = new ExcelJS.Workbook();
  await book.xlsx.readFile(target);
  const sheet = book.worksheets[0];
  let cursor = 2;
  for (const path of sources) {
    const source = XLSX.readFile(path);
    const data = XLSX.utils.sheet_to_json(source.Sheets[source.SheetNames[0]], {
      header: 1, raw: false, defval: '', range: {s: {r: 0, c: 0}, e: {r: rows - 1, c: columns - 1}},
    });
    for (let r = 0; r < rows; ++r) {
      const row = sheet.getRow(cursor + r);
      const values = data[r] || [];
      for (let c = 0; c < columns; ++c)
        row.getCell(c + 1).value = values[c] === undefined ? '' : String(values[c]);
    }
    cursor += rows;
  }
  await book.xlsx.writeFile(target);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
