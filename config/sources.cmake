target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/configfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/configfile.h
    ${CMAKE_CURRENT_LIST_DIR}/saverestoreq8config.cpp
    ${CMAKE_CURRENT_LIST_DIR}/saverestoreq8config.h
)
# The configuration file's CRC-32 is zlib's, the standard one.
find_package(ZLIB REQUIRED)
target_link_libraries(zevcore PRIVATE ZLIB::ZLIB)

# Fault log window and its file, power-on banner editor.
target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/bannerwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bannerwindow.h
    ${CMAKE_CURRENT_LIST_DIR}/confighost.h
    ${CMAKE_CURRENT_LIST_DIR}/faultlog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/faultlog.h
    ${CMAKE_CURRENT_LIST_DIR}/faulttablefile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/faulttablefile.h
    ${CMAKE_CURRENT_LIST_DIR}/faulttablewindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/faulttablewindow.h
    ${CMAKE_CURRENT_LIST_DIR}/poweronbanner.cpp
    ${CMAKE_CURRENT_LIST_DIR}/poweronbanner.h
)
