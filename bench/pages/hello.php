<?php
// PHP-FPM's hello page for script/bench: the least a PHP page does.
echo "<html><head><title>Hello</title></head><body><p>Hello, world.</p></body></html>\n";
