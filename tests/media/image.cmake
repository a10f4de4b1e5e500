# The image service: decoders against djpeg and ImageMagick, the resampler
# against an arithmetic reference, and the quelm image tool.
quelm_test(image_tests LABEL image
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_jpeg_test.cpp ${CMAKE_CURRENT_LIST_DIR}/image_tga_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/image_pixels_test.cpp ${CMAKE_CURRENT_LIST_DIR}/image_resize_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/image_tool_test.cpp
  LIBS media pack core platform)
add_dependencies(image_tests quelm)
