target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/curltransferlog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/curltransferlog.h
    ${CMAKE_CURRENT_LIST_DIR}/firmwaredownload.cpp
    ${CMAKE_CURRENT_LIST_DIR}/firmwaredownload.h
    ${CMAKE_CURRENT_LIST_DIR}/firmwarefolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/firmwarefolder.h
    ${CMAKE_CURRENT_LIST_DIR}/firmwareserver.cpp
    ${CMAKE_CURRENT_LIST_DIR}/firmwareserver.h
)
