# Crafted pictures are made with Qt; the stand-in service serves the image host in-process.
target_link_libraries(${test_target} PRIVATE Qt6::Gui velmora_dev_service)
