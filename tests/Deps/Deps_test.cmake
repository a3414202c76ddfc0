# Every third-party library, each checked to link and work.
target_link_libraries(${name} PRIVATE
    Deps::zlib Deps::png Deps::jpeg Deps::tiff Deps::ogg Deps::vorbis Deps::vorbisfile
    Deps::theora Deps::opus Deps::opusfile Deps::bullet)
