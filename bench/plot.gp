# Draws time against document size for every tool (depth 4), from the data
# file that bench/report.py writes. Call with datafile and output set.
set terminal svg size 800,500 dynamic font "sans,12" background "white"
set output output
set title "One in-place edit, element at the end of the document (depth 4)"
set xlabel "document size"
set ylabel "median wall time (ms)"
set logscale xy
set grid
set key top left
set xtics ("1 KiB" 1, "1 MiB" 1024, "64 MiB" 65536, "256 MiB" 262144)
set xrange [0.7:400000]
plot for [col=2:6] datafile using 1:col with linespoints lw 2 \
     title columnheader(col)
