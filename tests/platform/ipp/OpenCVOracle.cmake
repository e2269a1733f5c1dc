# OpenCV's core and imgproc as an imported target for tests and benchmarks
# (Debian ships no CMake package without the full development set).
# Defines zk::opencv when both libraries and headers are present.
if(NOT TARGET zk::opencv)
  find_path(ZK_OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4)
  find_library(ZK_OPENCV_CORE opencv_core)
  find_library(ZK_OPENCV_IMGPROC opencv_imgproc)
  if(ZK_OPENCV_INCLUDE_DIR AND ZK_OPENCV_CORE AND ZK_OPENCV_IMGPROC)
    add_library(zk::opencv INTERFACE IMPORTED GLOBAL)
    target_include_directories(zk::opencv SYSTEM INTERFACE "${ZK_OPENCV_INCLUDE_DIR}")
    target_link_libraries(zk::opencv INTERFACE "${ZK_OPENCV_IMGPROC}" "${ZK_OPENCV_CORE}")
  endif()
endif()
