// 10:00:00.000 host -> handler  tx 0x0002
S1F101 W
<B[8] 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF 0xFF>
.
// 10:00:00.003 handler -> host  tx 0x0002
S1F102
<B[8] 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08>
.
// 10:00:00.004 handler -> host  tx 0x0003  checksum spoiled
S2F135
<B[1] 0x04>
.
// 10:00:00.005 handler -> host  tx 0x0004  2 blocks
S5F103
<L[3]
  <U2[1] 1>
  <U2[1] 2>
  <U2[1] 3>
>
// 3 bytes that make no item: 21 05 AB
.
// 10:00:00.006 host -> handler  tx 0x0005  bad checksum, not answered
S1F1 W
.
