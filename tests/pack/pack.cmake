# The data pack: file service, archive reader and the quelm pack tool.
quelm_test(pack_tests LABEL pack
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scramble_test.cpp ${CMAKE_CURRENT_LIST_DIR}/reader_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/filesys_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tool_test.cpp
  LIBS system pack rarpack core crash platform)
add_dependencies(pack_tests quelm)
target_compile_definitions(pack_tests PRIVATE PACK_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
