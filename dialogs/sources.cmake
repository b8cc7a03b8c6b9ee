target_sources(zevcore PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/aboutwindow.cpp
    ${CMAKE_CURRENT_LIST_DIR}/aboutwindow.h
    ${CMAKE_CURRENT_LIST_DIR}/commandmacrowin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/commandmacrowin.h
    ${CMAKE_CURRENT_LIST_DIR}/licenseagreement.cpp
    ${CMAKE_CURRENT_LIST_DIR}/licenseagreement.h
    ${CMAKE_CURRENT_LIST_DIR}/mymsgboxwin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mymsgboxwin.h
)
