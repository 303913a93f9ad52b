<?php
// For script/bench: the work of search_table.html as a PHP page does it: read
// and split the 1,000-row table on every request, keep the rows whose title
// holds "red" in any case, show the count, 20 rows and links to the next pages.
$lines = explode("\r", file_get_contents(__DIR__ . '/search_rows.db'));
array_shift($lines);
$found = [];
foreach ($lines as $line) {
  if ($line === '') continue;
  $row = explode("\t", $line);
  if (stripos($row[1], 'red') !== false) $found[] = $row;
}
$count = count($found);
echo "<html><head><title>Catalogue</title></head><body><p>$count items</p>\n<table>\n";
for ($i = 0; $i < min(20, $count); $i++) {
  $row = $found[$i];
  echo '<tr><td>', $i + 1, '</td><td>', htmlspecialchars($row[0]), '</td><td>', htmlspecialchars($row[1]),
    '</td><td>', htmlspecialchars($row[2]), '</td><td>', htmlspecialchars($row[3]), "</td></tr>\n";
}
echo "</table>\n<p>";
for ($start = 21, $links = 0; $start <= $count && $links < 3; $start += 20, $links++) {
  echo '<a href="search_filter.php?start=', $start, '">', $start, '-', min($start + 19, $count), '</a> ';
}
echo "</p>\n</body></html>\n";
