# The answers of the batch benchmarks, `passes` passes of them: present 4k,
# high 5k, low 3k, so both figures are exact (20 and 25) and awk's doubles
# print the same digits; "y" to every repeat question but the last.
#
#   awk -v passes=N -f bench/batch_answers.awk
BEGIN {
    ORS = "\r"
    for (i = 0; i < passes; i++) {
        k = 10 + i % 490
        print "STOCK" (i % 1000); print 4 * k; print 5 * k; print 3 * k
        print (i + 1 < passes ? "y" : "n")
    }
}
