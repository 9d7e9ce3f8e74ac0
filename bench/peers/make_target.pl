#!/usr/bin/perl
# An .xls merge target as an office keeps one: a bold, filled header row of custom height on the
# first sheet, column widths, a defined name and a second sheet.
#   perl make_target.pl TARGET.xls COLUMNS
use strict;
use warnings;
use utf8;
use Spreadsheet::WriteExcel;

my ($path, $columns) = @ARGV;
my $book = Spreadsheet::WriteExcel->new($path) or die "cannot write $path\n";
my $sheet = $book->add_worksheet("汇总");
$book->add_worksheet("说明")->write(0, 0, "合并的数据");
my $header = $book->add_format(bold => 1, bg_color => 'yellow', pattern => 1);
$sheet->set_row(0, 30);
for my $c (0 .. $columns - 1) {
    $sheet->set_column($c, $c, 14);
    $sheet->write(0, $c, "列" . ($c + 1), $header);
}
$book->define_name("Header", "=汇总!\$A\$1:\$J\$1");
$book->close();
