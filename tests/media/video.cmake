# Video clips: the clip service, its decoder, the DV writer and quelm dv.
quelm_test(video_tests LABEL video TIMEOUT 600
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dv_support.cpp ${CMAKE_CURRENT_LIST_DIR}/dv_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/dv_tool_test.cpp
  LIBS media dvwrite pack core platform)
