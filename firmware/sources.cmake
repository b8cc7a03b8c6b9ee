target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/firmwareimage.cpp
    ${CMAKE_CURRENT_LIST_DIR}/firmwareimage.h
    ${CMAKE_CURRENT_LIST_DIR}/intelhexfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/intelhexfile.h
    ${CMAKE_CURRENT_LIST_DIR}/loadwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/loadwindow.h
    ${CMAKE_CURRENT_LIST_DIR}/mculoader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mculoader.h
    ${CMAKE_CURRENT_LIST_DIR}/versionedfilename.cpp
    ${CMAKE_CURRENT_LIST_DIR}/versionedfilename.h
)
