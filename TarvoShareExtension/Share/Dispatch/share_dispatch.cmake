# The send: a single server's emit or upload, a multi-server send and a linked deployment,
# carried out from a request frozen at the tap, with the state the screen shows of it.
tarvo_library(tarvo_share_dispatch
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ShareDispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareDispatch+Upload.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareDispatch+Multi.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ShareDispatch+Linked.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DestinationNames.cpp
  LIBS
    tarvo_share_zip_progress
    tarvo_share_send_rules
    tarvo_share_recipe
    tarvo_share_linked
    tarvo_share_rules
    tarvo_share_model
    tarvo_cmdstream
    tarvo_transfer
    tarvo_remote
    tarvo_intake
    tarvo_shared
    platform_fileattributes
    platform_net
    platform_concurrency
    platform_foundation)
