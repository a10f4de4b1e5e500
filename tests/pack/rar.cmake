# RAR 2.0 decompressor and compressor tests (label rar).
quelm_test(rar_tests LABEL rar
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rar_decode_test.cpp
  LIBS pack)
