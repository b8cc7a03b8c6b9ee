target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/linkwatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/linkwatch.h
    ${CMAKE_CURRENT_LIST_DIR}/radiostate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/radiostate.h
    ${CMAKE_CURRENT_LIST_DIR}/serialexchange.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serialexchange.h
    ${CMAKE_CURRENT_LIST_DIR}/statusdecoder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statusdecoder.h
)
