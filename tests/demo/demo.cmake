# The README's main job, run as a person would run it: the hosts on the shipped samples. The pages
# the demo keeps for a person to open (named in its output, where the README says) go to a folder
# of the test's own, removed at its end.
add_test(NAME MainJobDemo.RunsTheProgramsOnTheSamples
         COMMAND bash -c "set -o pipefail; t=$(mktemp -d) || exit 1; export TMPDIR=$t; trap 'rm -rf \"$TMPDIR\"' EXIT; \
out=$(\"$0\" \"$1\") || exit 1; \
grep -q '\"reloadAfter\":\"2025-01-31T09:45:00Z\"' <<<\"$out\" && \
grep -q '\"sound\":\"named:chime.caf\"' <<<\"$out\" && \
grep -q 'rejected, exit 2' <<<\"$out\" && \
grep -q 'Button #serverButton \"Staging box\"' <<<\"$out\" && \
grep -q '^progress: ' <<<\"$out\" && \
grep -q '^completed: Run accepted · run-1 · job-1' <<<\"$out\" && \
grep -q 'sites/sample/project/public/index.html' <<<\"$out\" && \
grep -q 'exit code 0' <<<\"$out\" && \
for page in \"$t\"/tarvo-demo-widgets.*/systemSmall.html \"$t\"/tarvo-demo-widgets.*/systemMedium.html \
\"$t\"/tarvo-demo-share.*/share.html; do test -s \"$page\" && grep -qF \"$page\" <<<\"$out\" || exit 1; done"
                 ${CMAKE_SOURCE_DIR}/scripts/demo ${CMAKE_BINARY_DIR})
set_tests_properties(MainJobDemo.RunsTheProgramsOnTheSamples PROPERTIES TIMEOUT 300)

# Each demo script, run before a build, says to build as the README's main job does.
add_test(NAME MainJobDemo.BuildFirstHintsAreTheReadmes
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/build_first_hints.sh ${CMAKE_SOURCE_DIR})
