#!/usr/bin/env node
// Extracts the 16 kHz weights of the Silero VAD v5 model into the flat blob
// the host embeds: little-endian float32 values, block after block, in the
// order of LAYOUT below (309,121 values in all).
//
// Usage: node tools/vad/extract_weights.mjs <model.onnx> <out.bin>

import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname } from 'node:path';

import { decodeModel } from './onnx_proto.mjs';

const BLOB_VALUES = 309121;

// Tensor name in the model, its expected shape. The recurrent weights keep
// the model's gate order (input, forget, cell, output; the graph itself
// reorders them for ONNX's LSTM node). Their two biases are summed into one
// block: the host's cell adds a single bias per gate row.
const LAYOUT = [
  ['stft.forward_basis_buffer', [258, 1, 256]],
  ['encoder.0.reparam_conv.weight', [128, 129, 3]],
  ['encoder.0.reparam_conv.bias', [128]],
  ['encoder.1.reparam_conv.weight', [64, 128, 3]],
  ['encoder.1.reparam_conv.bias', [64]],
  ['encoder.2.reparam_conv.weight', [64, 64, 3]],
  ['encoder.2.reparam_conv.bias', [64]],
  ['encoder.3.reparam_conv.weight', [128, 64, 3]],
  ['encoder.3.reparam_conv.bias', [128]],
  ['decoder.rnn.weight_ih', [512, 128]],
  ['decoder.rnn.weight_hh', [512, 128]],
  [['decoder.rnn.bias_ih', 'decoder.rnn.bias_hh'], [512]],
  ['decoder.decoder.2.weight', [1, 128, 1]],
  ['decoder.decoder.2.bias', [1]],
];

const FLOAT = 1;

function fail(message) {
  throw new Error(message);
}

// The model branches on the sample rate at the top: If(Equal(sr, 16000)),
// with the 16 kHz network in then_branch and the 8 kHz one in else_branch.
function sixteenKhzBranch(graph) {
  const constants = new Map();
  for (const node of graph.nodes) {
    const value = node.attributes.find((a) => a.name === 'value')?.t;
    if (node.opType === 'Constant' && value) constants.set(node.outputs[0], value);
  }
  const producers = new Map(graph.nodes.map((n) => [n.outputs[0], n]));
  for (const node of graph.nodes.filter((n) => n.opType === 'If')) {
    const condition = producers.get(node.inputs[0]);
    if (condition?.opType !== 'Equal' || !condition.inputs.includes('sr')) continue;
    const rate = condition.inputs.map((i) => constants.get(i)).find(Boolean);
    if (rate?.data?.[0] !== 16000) fail('the sample-rate branch does not test sr == 16000');
    const branch = node.attributes.find((a) => a.name === 'then_branch')?.g;
    if (!branch) fail('the sample-rate If has no then_branch');
    return branch;
  }
  return fail('no top-level If on sr == 16000');
}

function branchTensors(branch) {
  const tensors = new Map();
  for (const node of branch.nodes) {
    const t = node.attributes.find((a) => a.name === 'value')?.t;
    if (node.opType === 'Constant' && t?.name) tensors.set(t.name, t);
  }
  return tensors;
}

function tensor(tensors, name, shape) {
  const t = tensors.get(name) ?? fail(`missing tensor ${name}`);
  if (t.dataType !== FLOAT) fail(`${name} is not float32`);
  if (t.dims.join(',') !== shape.join(',')) {
    fail(`${name} has shape [${t.dims}], expected [${shape}]`);
  }
  return t.data;
}

function extractBlob(modelBytes) {
  const tensors = branchTensors(sixteenKhzBranch(decodeModel(modelBytes)));
  const blob = new Float32Array(BLOB_VALUES);
  let offset = 0;
  const put = (values) => {
    if (offset + values.length > BLOB_VALUES) fail('weights exceed the blob layout');
    blob.set(values, offset);
    offset += values.length;
  };
  for (const [name, shape] of LAYOUT) {
    if (Array.isArray(name)) {
      const parts = name.map((n) => tensor(tensors, n, shape));
      put(parts[0].map((v, i) => Math.fround(v + parts[1][i])));
    } else {
      put(tensor(tensors, name, shape));
    }
  }
  if (offset !== BLOB_VALUES) fail(`wrote ${offset} values, expected ${BLOB_VALUES}`);
  return blob;
}

function littleEndianBytes(values) {
  const bytes = new Uint8Array(values.length * 4);
  const view = new DataView(bytes.buffer);
  values.forEach((v, i) => view.setFloat32(i * 4, v, true));
  return bytes;
}

function main(argv) {
  if (argv.length !== 2) {
    console.error('usage: extract_weights.mjs <model.onnx> <out.bin>');
    process.exit(2);
  }
  const [modelPath, outPath] = argv;
  if (!existsSync(modelPath)) {
    fail(`no model at ${modelPath}: run npm ci at the repository root first`);
  }
  const blob = extractBlob(readFileSync(modelPath));
  // Written aside and renamed, so a failed run never leaves a blob that
  // looks complete to the build.
  mkdirSync(dirname(outPath), { recursive: true });
  const temporary = `${outPath}.tmp`;
  writeFileSync(temporary, littleEndianBytes(blob));
  renameSync(temporary, outPath);
}

try {
  main(process.argv.slice(2));
} catch (error) {
  console.error(`extract_weights: ${error.message}`);
  process.exit(1);
}
