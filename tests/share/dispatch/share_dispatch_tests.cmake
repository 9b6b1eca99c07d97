# The send part driven on its own against the loopback server: emit, upload and recipe, several
# servers, linked deployments, refusals and cancel.
tarvo_test(share_dispatch_part_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShareDispatchTests.cpp
  LIBS tarvo_share_dispatch tarvo_peer tarvo_test_support)

# The names an upload's items arrive under, and the folder an unzipping recipe replaces.
tarvo_test(share_destination_names_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DestinationNamesTests.cpp
  LIBS tarvo_share_dispatch tarvo_test_support)
