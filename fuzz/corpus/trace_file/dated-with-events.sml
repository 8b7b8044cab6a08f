# ORX trace 2026-12-15 10:00:00 ORX 1.0.0.1 board unix:/tmp/orx-board.sock
/* session 2 */
// 2026-12-15 23:59:59.990 handler -> host  tx 0x0007  sys 0x0001
S2F105 W
<B[1] 0x01>
.
// 2026-12-15 23:59:59.995 link status 4
// 00:00:00.010 handler -> host  block dropped, its check failed: 0D 00 00 02 87 80
// 2026-12-16T00:00:00.005 host -> handler  tx 0x0007
S2F106 <B 1>.
// 2026-12-16 00:00:01.000 host -> handler  tx 0x0008
S2F137 W
<L[2]
  <A[6] "******">
  <I2[1] 3>
>
.
