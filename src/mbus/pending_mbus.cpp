// TEMPORARY scaffolding: the frame, CRC and AES primitives are written in this folder.
