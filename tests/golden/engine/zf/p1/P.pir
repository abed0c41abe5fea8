>P1;1ard:D
1ard:D
  ------R--S -FVCEV--CT RAFARQEHLK RHYR--SHTN EK--------*

>P1;1bboN:I
1bboN:I
  ---------- KYICEE--CG IRCKKPSMLK KHIR--THTD --V-------*

>P1;1paa:K
1paa:K
  --K------A -YACGL--CN RAFTRRDLLI RHAQK-IHSG ---NL-----*

>P1;1sp1:L
1sp1:L
  ---K-----K -FACPE--CP KRFMRSDHLS KHIK--THQN ------KK--*

>P1;1sp2:M
1sp2:M
  ------R--P -FMCTWSYCG KRFTRSDELQ RHKR--THTG -----EK---*

>P1;1zaa1:A
1zaa1:A
  --------RP -YACPVESCD RRFSRSDELT RHIR--IHTG --Q-----K-*

>P1;1zaa2:B
1zaa2:B
  ---------P -FQCRI--CM RNFSRSDHLT THIR--THTG --E-----K-*

>P1;1zaa3:C
1zaa3:C
  ---------P -FACDI--CG RKFARSDERK RHTK--IHLR ----------*

>P1;1zfd:N
1zfd:N
  ------D--R PYSCDHPGCD KAFVRNHDLI RHKK--SHQE -----K---A*

>P1;1znf:E
1znf:E
  ---------- -YKCGL--CE RSFVEKSALS RHQR--VHKN ----------*

>P1;1znm:O
1znm:O
  ---------- -FQCTF--CG KRFSLDFNLK THVK--IHTG ----------*

>P1;2drp1:J
2drp1:J
  FTKE--GEHT -YRCKV--CS RVYTHISNFC RHYVT-SHKR ----------*

>P1;2drp2:F
2drp2:F
  ----NVK--V -YPCPF--CF KEFTRKDNMT AHVK--IIHK ----------*

>P1;3znf:G
3znf:G
  ---------R PYHCSY--CN FSFKTKGNLT KHMKSKAHSK ---K------*

>P1;5znf:H
5znf:H
  ------K--T -YQCQY--CE YRSADSSNLK THIKT-KHSK --E--K----*

