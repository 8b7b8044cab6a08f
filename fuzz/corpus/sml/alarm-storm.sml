# alarm-storm.sml: a storm of alarms and temperature alarms.
#
# Once the host has answered the handler's announcement (S1F66), the handler
# sends 60 alarms in 3 s (three alarm codes by turns, each with its status
# bytes) and 12 temperature alarms beside them, then a last report with alarm
# code 0, which only updates the status. Every report without reply raises
# the exchange flag 0x0008 first; the host clears it when it has handled it.
#
# Alarm code: kind in bits 24..31, unit in 16..23, number in 0..15:
# 0x85020010 is kind -123, unit 2, number 16.

on S1F66 after 1 s every 150 ms times 20 send S5F101 <L <B[8] 0x01 0 0 0 0 0 0 0> <U4 0x85020010> <U4 1> <U4 100>>.
on S1F66 after 1050 ms every 150 ms times 20 send S5F101 <L <B[8] 0x03 0 0 0 0 0 0 0> <U4 0x01030021> <U4 2> <U4 200>>.
on S1F66 after 1100 ms every 150 ms times 20 send S5F101 <L <B[8] 0x07 0 0 0 0 0 0 0> <U4 0x02040032> <U4 3> <U4 300>>.
on S1F66 after 1 s every 250 ms times 12 send S2F135 <B 3>.
on S1F66 after 5 s send S5F101 <L <B[8] 0 0 0 0 0 0 0 0> <U4 0> <U4 0> <U4 0>>.
