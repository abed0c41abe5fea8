>P1;1ard:D
1ard:D
  RS-------- ---------- ---------- --FVCEV--- ---CTRAFAR QEHLKRHYR-
  ----SHTNEK ---------- ------*

>P1;1bboN:I
1bboN:I
  --K------- ---------- ---------- --YICEE--- ---CGIRCKK PSMLKKHIR-
  ----THTD-- V--------- ------*

>P1;1paa:K
1paa:K
  ---KA----- ---------- ---------- --YACGL--- ---CNRAFTR RDLLIRHAQK
  ----IHSG-- -NL------- ------*

>P1;1sp1:L
1sp1:L
  -----KK--- ---------- ---------- --FACPE--- ---CPKRFMR SDHLSKHIK-
  ----THQN-- ---KK----- ------*

>P1;1sp2:M
1sp2:M
  -------RP- ---------- ---------- --FMCTWSY- ---CGKRFTR SDELQRHKR-
  ----THTG-- -----EK--- ------*

>P1;1zaa1:A
1zaa1:A
  ---------R P--------- ---------- --YACPV--E S--CDRRFSR SDELTRHIR-
  ----IHTG-- -------QK- ------*

>P1;1zaa2:B
1zaa2:B
  ---------- -P-------- ---------- --FQCRI--- ---CMRNFSR SDHLTTHIR-
  ----THTG-- ---------E K-----*

>P1;1zaa3:C
1zaa3:C
  ---------- --P------- ---------- --FACDI--- ---CGRKFAR SDERKRHTK-
  ----IHLR-- ---------- ------*

>P1;1zfd:N
1zfd:N
  ---------- ---DRP---- ---------- --YSCDH--- -PGCDKAFVR NHDLIRHKK-
  ----SHQE-- ---------- -KA---*

>P1;1znf:E
1znf:E
  ---------- ---------- ---------- --YKCGL--- ---CERSFVE KSALSRHQR-
  ----VHKN-- ---------- ------*

>P1;1znm:O
1znm:O
  ---------- ---------- ---------- --FQCTF--- ---CGKRFSL DFNLKTHVK-
  ----IHTG-- ---------- ------*

>P1;2drp1:J
2drp1:J
  ---------- ------FTKE GEHT------ --YRCKV--- ---CSRVYTH ISNFCRHYV-
  T---SHKR-- ---------- ------*

>P1;2drp2:F
2drp2:F
  ---------- ---------- ----NVKV-- --YPCPF--- ---CFKEFTR KDNMTAHVK-
  ----IIHK-- ---------- ------*

>P1;3znf:G
3znf:G
  ---------- ---------- --------RP --YHCSY--- ---CNFSFKT KGNLTKHMK-
  -SK-AHSK-- ---------- ---K--*

>P1;5znf:H
5znf:H
  ---------- ---------- ---------- KTYQCQY--- ---CEYRSAD SSNLKTHIK-
  ---TKHSK-- ---------- ----EK*

