# The include layers, checked on the sources themselves: no build is needed for this test.
add_test(NAME Layering.IncludesFollowTheLayers
         COMMAND ${TARVO_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/check-layering ${CMAKE_SOURCE_DIR})

# The check's tables against the libraries the fragments declare and link: it passes on the tree's
# fragments and fails on each kind of mismatch.
add_test(NAME Layering.TableAgreesWithTheBuild
         COMMAND ${TARVO_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/check_layering_tests.py ${CMAKE_SOURCE_DIR})
