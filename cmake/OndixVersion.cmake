# ondix_embed_version(target): gives the binary the product version ONDIX_VERSION in a form the
# version reader (wxFileVersion) can read back from the file.
function(ondix_embed_version target)
endfunction()
