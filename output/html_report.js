// The HTML report's own script: draws the 3D view, the guide tree and the alignment from the page's
// data element, links a column of the alignment with its residues in 3D both ways, and serves the
// downloads of the embedded PDB and FASTA texts. Names only ever reach the page as text nodes.
(function () {
  'use strict';

  const data = JSON.parse(document.getElementById('vorn-data').textContent);
  const members = data.members;
  const memberCount = members.length;
  const columnCount = memberCount ? members[0].row.length : 0;
  const BLOCK_COLUMNS = 60;

  // Removing the gaps from a row gives the member's residues in order, so the k-th letter of a row
  // is residue k of its chain.
  const residueAt = [];
  const columnOf = [];
  const letters = new Int32Array(columnCount);
  members.forEach((member) => {
    const toResidue = new Int32Array(columnCount).fill(-1);
    const toColumn = new Int32Array(member.residues.length).fill(-1);
    let k = 0;
    for (let c = 0; c < columnCount; ++c) {
      if (member.row[c] === '-') continue;
      toResidue[c] = k;
      if (k < toColumn.length) toColumn[k] = c;
      ++k;
      ++letters[c];
    }
    residueAt.push(toResidue);
    columnOf.push(toColumn);
  });

  // core: every member has a residue in the column; partial: several but not all; single: one
  // member's residue outside the aligned positions.
  function columnClass(c) {
    if (letters[c] === memberCount) return 'core';
    return letters[c] > 1 ? 'partial' : 'single';
  }

  function isCoreResidue(m, k) {
    const c = k >= 0 && k < columnOf[m].length ? columnOf[m][k] : -1;
    return c >= 0 && letters[c] === memberCount;
  }

  function lighter(hex) {
    const value = parseInt(hex.slice(1), 16);
    const mix = (channel) => Math.round(channel + (255 - channel) * 0.6);
    const r = mix((value >> 16) & 255), g = mix((value >> 8) & 255), b = mix(value & 255);
    return '#' + ((1 << 24) | (r << 16) | (g << 8) | b).toString(16).slice(1);
  }

  // ---- 3D view ----

  let viewer = null;
  const models = [];
  const selectionText = document.getElementById('selection');

  function baseStyle(m) {
    const colour = members[m].colour;
    const light = lighter(colour);
    const colorfunc = (atom) => (atom.vornCore ? colour : light);
    return data.trace ? { cartoon: { style: 'trace', thickness: 0.5, colorfunc: colorfunc } }
                      : { cartoon: { colorfunc: colorfunc } };
  }

  function highlightStyle(m) {
    const style = baseStyle(m);
    if (data.trace) {
      style.sphere = { radius: 1.2, color: members[m].colour };
    } else {
      style.stick = { radius: 0.3, color: members[m].colour };
    }
    return style;
  }

  function residueSelection(k) {
    return { predicate: (atom) => atom.vornResidue === k };
  }

  function setUpViewer() {
    const element = document.getElementById('viewer');
    if (typeof $3Dmol === 'undefined') {
      element.textContent = 'The 3D viewer is missing from this page.';
      return;
    }
    viewer = $3Dmol.createViewer(element, { backgroundColor: 'white' });
    if (!viewer) {
      element.textContent = 'This browser cannot show the 3D view (no WebGL).';
      return;
    }
    // The coordinates are held once: the text is cut into one model per member, atoms counted as
    // the page's data gives them.
    const lines = data.pdb.split('\n');
    let line = 0;
    members.forEach((member, m) => {
      const chunk = [];
      while (line < lines.length && chunk.length < member.atoms) {
        const text = lines[line++];
        if (text.startsWith('ATOM  ') || text.startsWith('HETATM')) chunk.push(text);
      }
      chunk.push('END');
      const model = viewer.addModel(chunk.join('\n'), 'pdb');
      const atoms = model.selectedAtoms({});
      let a = 0;
      for (let i = 0; i + 1 < member.runs.length; i += 2) {
        for (let n = 0; n < member.runs[i + 1] && a < atoms.length; ++n) atoms[a++].vornResidue = member.runs[i];
      }
      for (const atom of atoms) {
        atom.vornMember = m;
        atom.vornCore = isCoreResidue(m, atom.vornResidue === undefined ? -1 : atom.vornResidue);
      }
      model.setStyle({}, baseStyle(m));
      models.push(model);
    });
    viewer.setHoverDuration(80);
    viewer.setHoverable({}, true, (atom) => {
      const c = atomColumn(atom);
      if (c >= 0) showColumn(c, false);
    }, () => showColumn(lockedColumn, false));
    viewer.setClickable({}, true, (atom) => {
      const c = atomColumn(atom);
      if (c >= 0) lockColumn(c, true);
    });
    viewer.zoomTo();
    viewer.render();
  }

  function atomColumn(atom) {
    if (!atom || atom.vornMember === undefined || atom.vornResidue === undefined) return -1;
    const toColumn = columnOf[atom.vornMember];
    return atom.vornResidue >= 0 && atom.vornResidue < toColumn.length ? toColumn[atom.vornResidue] : -1;
  }

  // The residues of one column, as [member, residue index] pairs.
  function columnResidues(c) {
    const list = [];
    if (c < 0 || c >= columnCount) return list;
    for (let m = 0; m < memberCount; ++m) {
      if (residueAt[m][c] >= 0) list.push([m, residueAt[m][c]]);
    }
    return list;
  }

  let shownIn3d = [];
  function showIn3d(list) {
    if (!viewer) return;
    for (const [m, k] of shownIn3d) models[m].setStyle(residueSelection(k), baseStyle(m));
    for (const [m, k] of list) models[m].setStyle(residueSelection(k), highlightStyle(m));
    shownIn3d = list;
    viewer.render();
  }

  // ---- alignment ----

  const blocksElement = document.getElementById('alignment-blocks');
  const blocks = [];
  let nameWidth = 4;
  for (const member of members) nameWidth = Math.max(nameWidth, member.name.length);

  function residueLabel(m, k) {
    const residues = members[m].residues;
    return k >= 0 && k < residues.length ? residues[k] : '';
  }

  function renderBlock(block) {
    if (!block.classList.contains('pending')) return;
    block.classList.remove('pending');
    block.style.height = '';
    const start = Number(block.dataset.start);
    const end = Math.min(start + BLOCK_COLUMNS, columnCount);
    const ruler = document.createElement('div');
    ruler.className = 'ruler';
    ruler.textContent = ' '.repeat(nameWidth + 1) + String(start + 1);
    block.appendChild(ruler);
    members.forEach((member, m) => {
      const row = document.createElement('div');
      row.className = 'row';
      row.dataset.m = m;
      const name = document.createElement('span');
      name.className = 'name';
      name.style.color = member.colour;
      name.textContent = member.name.padEnd(nameWidth) + ' ';
      row.appendChild(name);
      let shown = -1;
      for (let c = start; c < end; ++c) {
        const cell = document.createElement('span');
        const k = residueAt[m][c];
        cell.dataset.c = c;
        if (k < 0) {
          cell.className = 'gap';
          cell.textContent = '-';
        } else {
          cell.className = columnClass(c);
          cell.textContent = member.row[c];
          cell.title = member.name + ' ' + residueLabel(m, k);
        }
        row.appendChild(cell);
      }
      // The number of the last residue the row has shown so far, as the text report has it.
      for (let c = end - 1; c >= 0 && shown < 0; --c) shown = residueAt[m][c];
      const number = document.createElement('span');
      number.className = 'number';
      number.textContent = ' ' + residueLabel(m, shown < 0 ? 0 : shown);
      row.appendChild(number);
      block.appendChild(row);
    });
    markColumn(hoverColumn, 'hover', block);
    markColumn(lockedColumn, 'locked', block);
  }

  function buildBlocks() {
    for (let start = 0; start < columnCount; start += BLOCK_COLUMNS) {
      const block = document.createElement('div');
      block.className = 'block pending';
      block.dataset.start = start;
      block.style.height = 'calc(' + (memberCount + 1) + ' * var(--row-height))';
      blocksElement.appendChild(block);
      blocks.push(block);
    }
    if ('IntersectionObserver' in window) {
      const observer = new IntersectionObserver((entries) => {
        for (const entry of entries) {
          if (entry.isIntersecting) {
            renderBlock(entry.target);
            observer.unobserve(entry.target);
          }
        }
      }, { root: blocksElement, rootMargin: '300px 0px' });
      for (const block of blocks) observer.observe(block);
    } else {
      for (const block of blocks) renderBlock(block);
    }
  }

  function blockOf(c) {
    return blocks[Math.floor(c / BLOCK_COLUMNS)];
  }

  function markColumn(c, className, within) {
    if (c < 0) return;
    const block = within || blockOf(c);
    if (!block || Math.floor(Number(block.dataset.start) / BLOCK_COLUMNS) !== Math.floor(c / BLOCK_COLUMNS)) return;
    for (const cell of block.querySelectorAll('span[data-c="' + c + '"]')) cell.classList.add(className);
  }

  function unmarkColumn(c, className) {
    const block = c >= 0 ? blockOf(c) : null;
    if (!block) return;
    for (const cell of block.querySelectorAll('span.' + className)) cell.classList.remove(className);
  }

  let hoverColumn = -1;
  let lockedColumn = -1;

  function describe(c) {
    if (c < 0) return '';
    const parts = columnResidues(c).map(([m, k]) => members[m].name + ' ' + residueLabel(m, k));
    return 'Column ' + (c + 1) + ' (' + columnClass(c) + '): ' + parts.join(', ');
  }

  // Shows a column in both views; c = -1 clears the hover and goes back to the locked column.
  function showColumn(c, scroll) {
    unmarkColumn(hoverColumn, 'hover');
    hoverColumn = c === lockedColumn ? -1 : c;
    markColumn(hoverColumn, 'hover');
    const shown = c >= 0 ? c : lockedColumn;
    showIn3d(columnResidues(shown));
    selectionText.textContent = describe(shown);
    if (scroll && shown >= 0) scrollToColumn(shown);
  }

  function lockColumn(c, scroll) {
    unmarkColumn(lockedColumn, 'locked');
    lockedColumn = c === lockedColumn && !scroll ? -1 : c;
    markColumn(lockedColumn, 'locked');
    showColumn(lockedColumn, scroll);
  }

  function scrollToColumn(c) {
    const block = blockOf(c);
    if (!block) return;
    renderBlock(block);
    const cell = block.querySelector('span[data-c="' + c + '"]');
    if (cell) cell.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  }

  function cellColumn(target) {
    return target instanceof HTMLElement && target.dataset.c !== undefined ? Number(target.dataset.c) : -1;
  }

  blocksElement.addEventListener('mouseover', (event) => {
    const c = cellColumn(event.target);
    if (c >= 0) showColumn(c, false);
  });
  blocksElement.addEventListener('mouseleave', () => showColumn(-1, false));
  blocksElement.addEventListener('click', (event) => {
    const c = cellColumn(event.target);
    if (c >= 0) lockColumn(c, false);
  });

  // ---- legend, tree, downloads ----

  function fillLegend() {
    const legend = document.getElementById('legend');
    members.forEach((member) => {
      const item = document.createElement('li');
      const swatch = document.createElement('span');
      swatch.className = 'swatch';
      swatch.style.background = member.colour;
      item.appendChild(swatch);
      item.appendChild(document.createTextNode(member.name));
      legend.appendChild(item);
    });
  }

  function drawTree() {
    const svgNs = 'http://www.w3.org/2000/svg';
    const svg = document.getElementById('tree-drawing');
    const rowHeight = 18, step = 22, left = 6;
    let leaves = 0;
    // Leaves get rows in tree order; a merge stands one step left of its higher child.
    function layout(node) {
      if (!Array.isArray(node)) return { leaf: node, y: leaves++ * rowHeight + rowHeight / 2, height: 0 };
      const first = layout(node[0]);
      const second = layout(node[1]);
      return { first: first, second: second, y: (first.y + second.y) / 2, height: Math.max(first.height, second.height) + 1 };
    }
    const root = layout(data.tree);
    const x = (height) => left + (root.height - height) * step;
    function line(x1, y1, x2, y2) {
      const element = document.createElementNS(svgNs, 'line');
      element.setAttribute('x1', x1);
      element.setAttribute('y1', y1);
      element.setAttribute('x2', x2);
      element.setAttribute('y2', y2);
      svg.appendChild(element);
    }
    let widest = 0;
    function draw(node) {
      if (node.leaf !== undefined) {
        const label = document.createElementNS(svgNs, 'text');
        label.setAttribute('x', x(0) + 6);
        label.setAttribute('y', node.y + 4);
        const member = members[node.leaf];
        label.textContent = member ? member.name : '?';
        if (member) label.setAttribute('fill', member.colour);
        svg.appendChild(label);
        widest = Math.max(widest, label.textContent.length);
        return;
      }
      for (const child of [node.first, node.second]) {
        line(x(node.height), child.y, x(child.height), child.y);
        draw(child);
      }
      line(x(node.height), node.first.y, x(node.height), node.second.y);
    }
    draw(root);
    svg.setAttribute('width', x(0) + 12 + widest * 8);
    svg.setAttribute('height', leaves * rowHeight + 4);
  }

  function download(text, name, type) {
    const url = URL.createObjectURL(new Blob([text], { type: type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  document.getElementById('download-pdb').addEventListener('click', () => download(data.pdb, data.pdbName, 'chemical/x-pdb'));
  document.getElementById('download-fasta').addEventListener('click', () => download(data.fasta, data.fastaName, 'text/plain'));

  fillLegend();
  drawTree();
  buildBlocks();
  setUpViewer();

  // For scripts that drive the page (the tests): the viewer, its models (one per member) and the
  // column shown.
  window.vornReport = {
    viewer: viewer,
    models: models,
    columnCount: columnCount,
    lockedColumn: () => lockedColumn,
    columnClass: columnClass,
    residueAt: (m, c) => residueAt[m][c],
    ready: true,
  };
})();
