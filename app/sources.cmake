target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/atomicfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/atomicfile.h
    ${CMAKE_CURRENT_LIST_DIR}/activitylog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/activitylog.h
    ${CMAKE_CURRENT_LIST_DIR}/basictext.cpp
    ${CMAKE_CURRENT_LIST_DIR}/basictext.h
    ${CMAKE_CURRENT_LIST_DIR}/easyprefs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/easyprefs.h
    ${CMAKE_CURRENT_LIST_DIR}/filetypes1.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filetypes1.h
    ${CMAKE_CURRENT_LIST_DIR}/globals.cpp
    ${CMAKE_CURRENT_LIST_DIR}/globals.h
    ${CMAKE_CURRENT_LIST_DIR}/prompts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/prompts.h
)
