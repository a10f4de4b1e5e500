# RAR 2.0 decompressor and compressor tests (label rar).
quelm_test(rar_tests LABEL rar TIMEOUT 900
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rar_decode_test.cpp ${CMAKE_CURRENT_LIST_DIR}/rar_roundtrip_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rar_readers_test.cpp ${CMAKE_CURRENT_LIST_DIR}/rar_tool_test.cpp
  LIBS pack rarcomp)
target_include_directories(rar_tests PRIVATE ${PROJECT_SOURCE_DIR}/tools)
target_compile_definitions(rar_tests PRIVATE RAR_TEST_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
