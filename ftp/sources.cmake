target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ftpdirectory.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftpdirectory.h
    ${CMAKE_CURRENT_LIST_DIR}/ftpfilenamelist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftpfilenamelist.h
    ${CMAKE_CURRENT_LIST_DIR}/ftplocaltreelist.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftplocaltreelist.h
    ${CMAKE_CURRENT_LIST_DIR}/ftpparseddirlistline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftpparseddirlistline.h
    ${CMAKE_CURRENT_LIST_DIR}/ftppaths.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ftppaths.h
)
