target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/configfile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/configfile.h
    ${CMAKE_CURRENT_LIST_DIR}/eepromcommands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/saverestoreq8config.cpp
    ${CMAKE_CURRENT_LIST_DIR}/saverestoreq8config.h
)
