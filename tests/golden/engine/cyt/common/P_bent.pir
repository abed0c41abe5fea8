>P1;d1cih__.pdb.gz
d1cih__.pdb.gz
  TEFKA----- ---------- ---------- -----GSAKK GATLFKTRCL QCHTVEKGGP
  HKVGPNLHGI FGAHSGQAEG YS-------- ---------- ---------- ----------
  -------YTD AIIKKNVLWD ENNMSEYLTN PKKYIPGTKM ASGGLKKEKD RNDLITYLKK
  AAE--*

>P1;d1crj__.pdb.gz
d1crj__.pdb.gz
  -----TEFKA ---------- ---------- -----GSAKK GATLFKTRCL QCHTVEKGGP
  HKVGPNLHGI FGRHSGQ--- --AEGYS--- ---------- ---------- ----------
  -------YTD AIIKKNVLWD ENNMSEFLTN PKKYIPGTKM AFGGLKKEKD RNDLITYLKK
  ATE--*

>P1;d1csu__.pdb.gz
d1csu__.pdb.gz
  ---------- TEFKA----- ---------- -----GSAKK GATLFKTRCL QCHTVEKGGP
  HKVGPNLHGI FGRHSGQ--- -------AEG YS-------- ---------- ----------
  -------YTD ANIKKNVLWD ENNMSEYLTN PKKYIPGTKM AFGGCKKEKD RNDLITYLKK
  ATE--*

>P1;d1csx__.pdb.gz
d1csx__.pdb.gz
  ---------- -----TEFKA ---------- -----GSAKK GATLFKTRCL QCHTVEKGGP
  HKVGPNLHGI FGRHSGQ--- ---------- --AEGYS--- ---------- ----------
  -------YTD ANIKKNVLWD ENNMSEYLTN PKKYIPGTKM AFGGLKKEKD RNDSITYLKK
  ATE--*

>P1;d1kyow_.pdb.gz:W
d1kyow_.pdb.gz:W
  ---------- ---------- TEFKA----- -----GSAKK GATLFKTRCL QCHTVEKGGP
  HKVGPNLHGI FGRHSGQ--- ---------- -------AEG YS-------- ----------
  -------YTD ANIKKNVLWD ENNMSEYLTN PXKYIPGTKM AFGGLKKEKD RNDLITYLKK
  ACE--*

>P1;d1lfma_.pdb.gz:A
d1lfma_.pdb.gz:A
  ---------- ---------- ---------- -----GDVAK GKKTFVQKCA QCHTVENGGK
  HKVGPNLWGL FGRKTGQ--- ---------- ---------- --AEGYS--- ----------
  -------YTD ANKSKGIVWN NDTLMEYLEN PKKYIPGTKM IFAGIKKKGE RQDLVAYLKS
  ATS--*

>P1;d1m60a_.pdb.gz:A
d1m60a_.pdb.gz:A
  ---------- ---------- ---------- -----GDVEK GKKIFVQKCA QCHTVEKGGK
  HKTGPNLHGL FGRKTGQ--- ---------- ---------- -------APG FT--------
  -------YTD ANKNKGITWK EETLMEYLEN PKKYIPGTKM IFAGIKKKTE REDLIAYLKK
  ATNE-*

>P1;d1u74d_.pdb.gz:D
d1u74d_.pdb.gz:D
  ---------- ---------- -----TEFKA -----GSAKK GATLFKTRCL QCHTVEKGGP
  HKVGPNLHGI FGRHSGQ--- ---------- ---------- ---------- --AEGYS---
  -------YTD ANIKKNVLWD ENNMSEYLTN PKKYIPGTKM AFGGLKKEKD RNDLITYLKK
  ASE--*

>P1;d1yeb__.pdb.gz
d1yeb__.pdb.gz
  ---------- ---------- ---------- TEFKAGSAKK GATLFKTRCQ QCHTIEEGGP
  NKVGPNLHGI FGRHSGQ--- ---------- ---------- ---------- -------VKG
  YS-----YTD ANINKNVKWD EDSMSEYLTN PKKYIPGTKM AFGGLKKEKD RNDLITYLKK
  ACE--*

>P1;d2pcbb_.pdb.gz:B
d2pcbb_.pdb.gz:B
  ---------- ---------- ---------- -----GDVEK GKKIFVQKCA QCHTVEKGGK
  HKTGPNLHGL FGRKTGQ--- ---------- ---------- ---------- ----------
  --APGFTYTD ANKNKGITWK EETLMEYLEN PKKYIPGTKM IFAGIKKKTE REDLIAYLKK
  ATN-E*

