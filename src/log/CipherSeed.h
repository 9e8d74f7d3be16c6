// Seeding of the generator the initial block of each enciphered log body is drawn from.
#pragma once

namespace Log {

// Seeds std::rand, which the cipher engine draws the initial block of a chained cryptogram from,
// once in each process (a child made by fork seeds again at its first
// call) from the kernel's random source, or from the clock and the process id when that source
// cannot be read, so no two processes begin their enciphered lines with the same block.
// Thread-safe; cheap after the first call of a process.
void seedInitialBlocks();

}  // namespace Log
