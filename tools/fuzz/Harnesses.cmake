# The fuzz harnesses: for each, its source file under tools/fuzz/ and the libraries (or extra
# sources) it needs. Used by tools/fuzz/ (libFuzzer binaries, TV_BUILD_FUZZ) and by tests/fuzz/
# (the saved corpora replayed as ordinary tests with a plain driver).
set(TV_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tools/fuzz)
set(TV_FUZZ_HARNESSES xml lnk mediainfo webvideo frontend)

set(TV_FUZZ_xml_LIBS tv_xml Qt6::Core)
set(TV_FUZZ_lnk_LIBS tv_base Qt6::Core)
set(TV_FUZZ_mediainfo_LIBS tv_media Qt6::Core)
# The portals are compiled into the harness with its own HTTP stand-in instead of libcurl.
set(TV_FUZZ_webvideo_SOURCES
  ${CMAKE_SOURCE_DIR}/webvideo/xWebVideo.cpp
  ${CMAKE_SOURCE_DIR}/webvideo/WebVideoYouTube.cpp
  ${CMAKE_SOURCE_DIR}/webvideo/WebVideoVimeo.cpp
  ${CMAKE_SOURCE_DIR}/webvideo/WebVideoSevenload.cpp)
set(TV_FUZZ_webvideo_LIBS tv_base tv_xml Qt6::Core)
set(TV_FUZZ_frontend_LIBS tv_frontend)

# tv_add_fuzz_harness(<target> <harness> [main sources...]): one executable of a harness.
function(tv_add_fuzz_harness target harness)
  add_executable(${target} ${TV_FUZZ_DIR}/${harness}_fuzz.cpp ${TV_FUZZ_${harness}_SOURCES} ${ARGN})
  target_link_libraries(${target} PRIVATE tv_settings ${TV_FUZZ_${harness}_LIBS})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()
